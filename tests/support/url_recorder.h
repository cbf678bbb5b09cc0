// Stands in for the default browser: records the http addresses opened.
#pragma once

#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace osmerin::testing {

class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    QStringList opened;

  public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

}  // namespace osmerin::testing
