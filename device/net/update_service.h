#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace kx {

// The platform's automatic-update service, as the update check drives it.
class UpdateService {
public:
    virtual ~UpdateService() = default;
    virtual void setFeedURL(const QString& url) = 0;
    virtual void setScheduledCheckInterval(int seconds) = 0;
    virtual void checkForUpdates() = 0;
};

// The update service of this platform. It never downloads or runs a program: it tells the user,
// once for each feed, that a newer version exists and where its feed is; installing stays the
// user's own step.
class NoticeUpdateService : public QObject, public UpdateService {
public:
    explicit NoticeUpdateService(QObject* parent = nullptr);

    // Shows the notice; filled by the application's shell. Without it the notice is logged.
    std::function<void(const QString& feedUrl)> onNewerVersion;

    void setFeedURL(const QString& url) override;
    void setScheduledCheckInterval(int seconds) override;
    void checkForUpdates() override;

    QString feedUrl() const { return feedUrl_; }
    int scheduledCheckInterval() const { return intervalSeconds_; }

private:
    QString feedUrl_;
    QString toldFeedUrl_;
    int intervalSeconds_ = 0;
    QTimer scheduled_;
};

}  // namespace kx
