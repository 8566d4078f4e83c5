#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

/** The reference backend as the end-to-end tests see it: its address and its report. */
namespace vld::e2e {

/** "http://127.0.0.1:<VLD_BACKEND_PORT or 1337>/parse/" */
QUrl parseUrl();
/** The bytes of a media file the backend stores (a report's `file=` name); empty when not found. */
QByteArray mediaFile(const QString &name);
/** The report's lines for a product; empty when the backend could not be asked. */
QStringList report(const QString &productKey);
/** The lines of `lines` that start with `kind` and mention `devId`. */
QStringList recordsOf(const QStringList &lines, const QString &kind, const QString &devId);
/** One field of a report line (`name=value` or `name="text"`), unquoted. */
QString field(const QString &line, const QString &name);
/** The visits and background markers of the device's sessions, in order: view names and "background". */
QStringList journey(const QStringList &lines, const QString &devId);

} // namespace vld::e2e
