// IMessagePreview: what a window needs of the view that shows a message's page file.
#pragma once

#include <filesystem>

class QWidget;

class IMessagePreview {
public:
    virtual ~IMessagePreview() = default;

    // The view, which belongs to the parent it was made with.
    virtual QWidget* Widget() = 0;
    // Shows the page file, replacing what was shown.
    virtual void Navigate(const std::filesystem::path& page) = 0;
};
