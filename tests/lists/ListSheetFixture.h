// A list's sheet over a real LISTS.CST in the test's data folder, with the real General page and
// a recording page in every other place of the plan: the log shows, in order, every page that
// wrote (General through the list's rename announcement).
#pragma once

#include "datalayer/CMailingList.h"
#include "lists/CListGeneralProp.h"
#include "lists/CListPropertySheet.h"
#include "support/TestSupport.h"
#include "utility/process/WaitProgress.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class RecordingPage : public CListPropertyPage {
public:
    RecordingPage(std::vector<std::string>& log, bool modified, bool alwaysWrites)
        : CListPropertyPage("recording"), log_(log), modified_(modified),
          alwaysWrites_(alwaysWrites)
    {
    }
    bool IsValid() override { return valid; }
    bool IsModified() override { return modified_; }
    void Commit() override
    {
        if (modified_ || alwaysWrites_)
            log_.push_back(windowTitle().toStdString());
        modified_ = false;
        const WaitProgressState progress = GetWaitProgressState();
        progressWhileCommitting = progress.lines.empty() ? "" : progress.lines.back().text;
    }

    bool valid = true;
    std::string progressWhileCommitting;

private:
    std::vector<std::string>& log_;
    bool modified_;
    bool alwaysWrites_; // the Mail page's commit writes whether changed or not
};

class ListSheetTest : public testing::Test {
protected:
    ListSheetTest()
    {
        signals_.ListRenamed.connect(
            [this](const std::string&, const std::string&) { log_.push_back("General"); });
    }

    DataLayer::CMailingList AddList(const std::string& name, int kind)
    {
        const int index = lists_.Append(true);
        DataLayer::CMailingList list = lists_.GetAt(index);
        list.SetIntField(DataLayer::ListColumn::kind, kind);
        list.SetName(name);
        log_.clear();
        return list;
    }

    // Shown at once; at `size` when one is given, as a remembered size would be.
    std::unique_ptr<CListPropertySheet> MakeSheet(const DataLayer::CMailingList& list, bool isNew,
                                                  QSize size = {})
    {
        auto factory = [this](ListPage page, const DataLayer::CMailingList& list,
                              bool modified) -> std::unique_ptr<CListPropertyPage> {
            if (page == ListPage::general)
                return std::make_unique<CListGeneralProp>(list, modified);
            auto recording =
                std::make_unique<RecordingPage>(log_, modified, page == ListPage::mail);
            recorders_.push_back(recording.get());
            return recording;
        };
        auto sheet = std::make_unique<CListPropertySheet>(list, nullptr, 0, isNew, factory);
        if (size.isValid())
            sheet->resize(size);
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }

    std::filesystem::path file_ = testsupport::MakeScratchFolder("lists") / "LISTS.CST";
    DataChangeSignals signals_;
    DataLayer::CMailingLists lists_{file_, false, nullptr, &signals_};
    std::vector<std::string> log_;
    std::vector<RecordingPage*> recorders_;
};
