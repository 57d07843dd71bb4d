// The change signals of a template store, owned by whoever owns the store: the job store follows
// them to drop or refresh jobs whose message went away or changed. Slots run on the thread that
// changed the template.
#pragma once

// Connecting a slot compares an empty optional group key; GCC's sanitizer builds take that for a
// read of an uninitialised value. The warning is false and would show wherever slots connect.
#pragma GCC diagnostic push
#ifndef __clang__ // a GCC warning that clang does not know
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/signals2/signal.hpp>
#pragma GCC diagnostic pop

#include <string>

struct TemplateSignals {
    // A template's URI is about to be freed (soft delete) or its row dropped (removal of all).
    boost::signals2::signal<void(const std::string& uri)> TemplateRemoved;
    // An existing template's message was replaced and committed.
    boost::signals2::signal<void(const std::string& uri)> TemplateChanged;
};
