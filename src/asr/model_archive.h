#pragma once

#include <QString>

#include <atomic>
#include <optional>

// Unpacks a downloaded model archive (bzip2-compressed tar) in this process, so
// nothing outlives a cancelled or killed download and the archive's content is
// held to what a model folder may contain.
namespace zelk::ModelArchive {

struct Limits {
    qint64 maxBytes = 0;     // total size of the unpacked files
    int maxEntries = 20'000; // files, folders and links
};

// Unpacks `archive` into the existing folder `target`: regular files (without
// their owners or permission bits), folders, and symbolic links whose target is
// relative and stays inside `target`. Devices, FIFOs, sockets and hard links
// are skipped. Stops at the first fault with a message (an absolute or escaping
// path or link, a size or entry count above the limits, a damaged archive, a
// write error, or `cancel` set); what was written stays for the caller to
// remove.
std::optional<QString> unpack(const QString& archive, const QString& target, const Limits& limits,
                              const std::atomic<bool>& cancel);

} // namespace zelk::ModelArchive
