#include "VLDText.h"

#include <QtDebug>

#include <cstring>

namespace vld::ui {

namespace {

struct Entry
{
    const char *key;
    const char *english;
};

// The English texts of the keys the toolkit uses.
constexpr Entry kTexts[] = {
    {"common_text_ok", "OK"},
    {"text_cancel", "Cancel"},
    {"text_confirm", "Confirm"},
    {"text_copy_url", "Copy Link"},
    {"text_copied_to_clipboard", "Copied to clipboard"},
    {"text_open", "Open"},
    {"text_open_external_browser", "Open in Browser"},
    {"text_close", "Close"},
};

} // namespace

QString text(const char *key)
{
    for (const Entry &entry : kTexts) {
        if (std::strcmp(entry.key, key) == 0)
            return QString::fromUtf8(entry.english);
    }
    qWarning("VLDFieldLens: no text for the key %s", key);
    return {};
}

} // namespace vld::ui
