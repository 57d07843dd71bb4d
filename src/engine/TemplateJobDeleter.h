// What the broadcast dispatcher needs of the main job store beyond the messenger's face: the
// job of a broadcast whose template or target lists are gone, or whose dispatch failed, is
// deleted. The job store updater's target offers it too, so one job store serves both.
#pragma once

#include <string>

class ITemplateJobDeleter {
public:
    virtual ~ITemplateJobDeleter() = default;

    // The job of the template, when there is one, goes with its lines and recipients; a failure
    // is logged, not raised.
    virtual void DeleteJobOfTemplate(const std::string& templateUri) = 0;
};
