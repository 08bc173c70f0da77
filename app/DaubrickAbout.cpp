// The About box, the preferences, and the start-up version question.
#include "Daubrick.h"

#include "AboutDialog.h"
#include "DialogView.h"
#include "PreferencesDialog.h"
#include "VersionCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

QString Daubrick::versionString() const
{
    return programVersion();
}

void Daubrick::onShowAboutBox()
{
    AboutController controller;
    DialogView::runController(this, &controller);
}

void Daubrick::onShowPreferences()
{
    PreferencesController::showDialog(this);
}

void Daubrick::requestVersionInfo()
{
    QSettings settings;
    const QString endpoint = settings.value(QLatin1String(VersionCheck::endpointKey)).toString();
    if (!VersionCheck::isEndpoint(endpoint))
        return;
    // Built from the endpoint and an id taken from the same settings; an invalid result ends the
    // request before anything is sent.
    const QUrl url = VersionCheck::requestUrl(endpoint, VersionCheck::requestId(settings));
    if (!url.isValid())
        return;
    QNetworkRequest request(url);
    // A redirect may not leave https.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A sender that is set takes the finished request in place of the network manager, so
    // onVersionInfoReceived does not run for it.
    if (const VersionCheck::Sender &send = VersionCheck::sender()) {
        send(request);
        return;
    }
    // Created at the first request and kept as the window's child. The signal is connected here
    // once, since connecting at each request would handle one reply several times.
    if (!m_networkManager) {
        m_networkManager = new QNetworkAccessManager(this);
        connect(m_networkManager, &QNetworkAccessManager::finished, this, &Daubrick::onVersionInfoReceived);
    }
    QNetworkReply *reply = m_networkManager->get(request);
    // A body past any sensible size is not waited for.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting finishes the reply with an error, so onVersionInfoReceived passes on ok as
        // false and an empty body.
        if (received > VersionCheck::maxReplyBytes)
            reply->abort();
    });
}

void Daubrick::onVersionInfoReceived(QNetworkReply *reply)
{
    if (!reply)
        return;
    const bool ok = reply->error() == QNetworkReply::NoError;
    // Reading one byte past the limit keeps a body that is too long distinguishable from one that
    // just fits.
    const QByteArray body = ok ? reply->read(VersionCheck::maxReplyBytes + 1) : QByteArray();
    // This runs from the manager's finished signal, so the reply is deleted later, from the event
    // loop; its body has been copied out by now.
    reply->deleteLater();
    handleVersionReply(ok, body);
}

void Daubrick::handleVersionReply(bool ok, const QByteArray &body)
{
    if (!ok)
        return;
    const VersionCheck::Reply reply = VersionCheck::parseReply(body);
    if (!VersionCheck::qualifies(reply))
        return;
    // One notice serves the window: a later qualifying reply is posted to the same object.
    if (!m_versionNotice)
        m_versionNotice = new VersionNotice(this);
    m_versionNotice->post(reply);
}
