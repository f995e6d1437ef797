#pragma once

#include "storage/store_write.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace zelk {

// Entries a store could not write, waiting for a later write to take them in:
// in a file beside its database (one JSON object per line, owner-only), or in
// memory when that file cannot be written either.
class PendingWrites {
public:
    explicit PendingWrites(QString path) : m_path(std::move(path)) {}

    // "<database>.pending"
    static QString pathFor(const QString& databasePath);

    const QString& path() const { return m_path; }
    bool isEmpty() const;
    // The waiting entries in the order they came; a line of the file that is
    // not an object (a write cut short by a crash) is skipped.
    QList<QJsonObject> entries() const;
    // Keeps an entry, in the file when it can (flushed to the disk before this
    // answers), else in memory.
    StoreWrite keep(const QJsonObject& entry);
    // After the entries are in the database.
    void clear();

private:
    bool appendToFile(const QJsonObject& entry);

    QString m_path;
    QList<QJsonObject> m_inMemory;
};

} // namespace zelk
