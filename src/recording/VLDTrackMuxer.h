#pragma once

#include <QString>
#include <QStringList>

namespace vld::recording {

/**
 * Copies the sound and picture tracks of the media files `inputs` into one new file at `output`
 * (a QuickTime movie for ".mov", else the container the name asks for), without re-encoding,
 * interleaved by time. An existing file at `output` is replaced. False with a reason in `error`
 * (and no file left) when it cannot be done.
 */
bool muxTracks(const QStringList &inputs, const QString &output, QString *error = nullptr);

} // namespace vld::recording
