// The browser views come from a module loaded at the first view. This test program neither links
// the module nor has it beside itself, as a program installed without it.
#include "messageeditor/BrowserViews.h"

#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(BrowserViews, AMissingModuleIsToldWithItsReasonAtEveryView)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            MakeHtmlEditView(nullptr);
            FAIL() << "a view was made without its module";
        } catch (const CZqkException& error) {
            const std::string text = error.GetMessage();
            EXPECT_NE(text.find("The browser views could not be loaded"), std::string::npos) << text;
            EXPECT_NE(text.find("libpursuivo_browserviews.so"), std::string::npos) << text;
        }
    }
}

} // namespace
