// A wait window that notes which thread told it of each line and each move of its bar, so that a
// test can tell where a long operation's steps ran; installed as the progress service's view for
// its lifetime.
#pragma once

#include "utility/process/WaitProgress.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class ThreadNotingWaitView : public WaitProgressView {
public:
    void Open(QWidget*) override {}
    void InsertLine(int, const std::string& text, int) override { Note("line " + text); }
    void FinishLine(int) override {}
    void SetRange(int total) override { Note(total > 0 ? "range" : "no range"); }
    void SetPosition(int) override { Note("position"); }
    void Close() override {}
    QWidget* Window() override { return nullptr; }
    bool PumpMessages() override
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents();
        return false;
    }

    // The threads that told it `what` ("line <text>", "range", "position").
    std::set<std::thread::id> ThreadsOf(const std::string& what)
    {
        std::lock_guard lock(mutex_);
        std::set<std::thread::id> threads;
        for (const auto& [noted, thread] : notes_)
            if (noted == what)
                threads.insert(thread);
        return threads;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        notes_.clear();
    }

private:
    void Note(std::string what)
    {
        std::lock_guard lock(mutex_);
        notes_.emplace_back(std::move(what), std::this_thread::get_id());
    }

    std::mutex mutex_;
    std::vector<std::pair<std::string, std::thread::id>> notes_;
};

struct InstalledThreadNotingWaitView {
    InstalledThreadNotingWaitView() { SetWaitProgressView(view); }
    ~InstalledThreadNotingWaitView() { SetWaitProgressView(nullptr); }
    std::shared_ptr<ThreadNotingWaitView> view = std::make_shared<ThreadNotingWaitView>();
};
