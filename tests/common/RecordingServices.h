#ifndef DAUBRICK_RECORDINGSERVICES_H
#define DAUBRICK_RECORDINGSERVICES_H

// Application services that hand every message to a test instead of a
// dialog: installed for the recorder's lifetime, the one before it restored.

#include "AppServices.h"

#include <QString>

#include <functional>
#include <utility>

class RecordingServices : public AppServices
{
public:
    using Recorder = std::function<void(const QString &title, const QString &text)>;

    explicit RecordingServices(Recorder recorder)
        : m_recorder(std::move(recorder))
        , m_previous(AppServices::install(this))
    {
    }
    ~RecordingServices() override { AppServices::install(m_previous); }

    void showMessage(const QString &title, const QString &text) override { m_recorder(title, text); }

private:
    Recorder m_recorder;
    AppServices *m_previous;
};

#endif
