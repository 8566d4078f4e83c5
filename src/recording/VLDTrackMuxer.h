#pragma once

#include <QString>
#include <QStringList>

namespace vld::recording {

/** What a mux demands of its inputs beyond readable sound and picture tracks. */
struct MuxRule
{
    /** The output's container by name ("mp4"); empty: the one the output's name asks for. */
    const char *container = nullptr;
    /** A track the MPEG-4 container cannot hold without re-encoding fails the mux. */
    bool mpeg4CodecsOnly = false;
    /** Inputs without a picture track fail the mux. */
    bool needsPicture = false;
};

/**
 * Copies the sound and picture tracks of the media files `inputs` into one new file at `output`
 * (a QuickTime movie for ".mov", else the container the name or `rule` asks for), without
 * re-encoding, interleaved by time; cover pictures are left out. An existing file at `output` is
 * replaced. False with a reason in `error` (and no file left) when it cannot be done.
 */
bool muxTracks(const QStringList &inputs, const QString &output, QString *error = nullptr, const MuxRule &rule = {});

} // namespace vld::recording
