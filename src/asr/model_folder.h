#pragma once

#include "asr/model_catalogue.h"

#include <QString>

#include <optional>

// The files inside one model folder: which the engine reads, and whether the
// folder holds everything it needs.
namespace zelk::ModelFolder {

// The catalogue's file list when the folder is a catalogue model of this
// kind, else the family's usual names.
QList<ModelFile> filesFor(const QString& dir, ModelKind kind);

// The path of one listed file. Throws ASRError::modelNotFound
// ("<folder>/<pattern>") when it is not there.
QString path(const QString& dir, const ModelFile& file);
// The path of the file with this use in `files`; modelNotFound when the list
// has none or the file is missing.
QString pathFor(const QString& dir, const QList<ModelFile>& files, const QString& use);

// Why the folder cannot be used: a listed file missing, empty, of the wrong
// size or of the wrong type ("<folder>/<pattern>: <reason>"). Nothing when the
// folder is complete. Cheap: names and sizes only.
std::optional<QString> fault(const QString& dir, const QList<ModelFile>& files);

// A tokens file the library can read: not empty, text lines of "SYMBOL ID" or
// "ID" with the ids 0…n−1, ending in a line break (a cut file usually does
// not). Throws ASRError::modelNotFound("<folder>/tokens.txt") otherwise, so the
// library never prints a broken file's bytes or yields silence from it.
void checkTokens(const QString& tokensPath);

// Largest tokens file read (the biggest published vocabularies are well below).
inline constexpr qint64 maxTokensBytes = 16 << 20;

} // namespace zelk::ModelFolder
