// The text form of a thread's merge variables, in which a job's recipient keeps its personal
// values in the job store: a Boost serialization text archive of library version 5 holding the
// variable map (count, item version, then each name with its value and HTML flag, class
// information at a class's first occurrence):
//   22 serialization::archive 5 0 0 1 0 0 0 5 Email 0 0 11 ann@a.b.com 0
// A map holding literal values (MergeVariables.h) writes the variable's class as version 1 with
// the literal flag after the HTML flag, so no text stored without it changes form.
//
// Reading takes that text form as any Boost release writes it, and the XML archive form (a text
// starting "<?xml"). Archive errors are raised as CZqkException with the archive's message.
#pragma once

#include <string>

// The calling thread's current variables as text.
std::string SaveVariables();
// Replaces the calling thread's current variables by those of the text; an empty text clears
// them. On an error the current variables are left empty.
void LoadVariables(const std::string& text);
