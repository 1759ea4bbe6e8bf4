#pragma once
// Makes a folder unwritable for as long as it lives, in one of two ways that work for the
// superuser as well as for a user (the superuser writes through a plain chmod): read-only (a
// chmod, or for the superuser a read-only bind mount of the folder on itself), or a plain file in
// the folder's place (the folder itself moved aside).
#include <QString>

#include <string>

namespace qvtest {

class UnwritableFolder {
public:
    enum Way { ReadOnly, FileInItsPlace };

    UnwritableFolder(const QString& folder, Way way);
    ~UnwritableFolder() { restore(); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool made() const { return _made; }
    std::string why() const { return _why; }
    // The reason the system gives for a write into the folder while it is unwritable.
    QString systemReason() const;

    void restore();

private:
    QString aside() const { return _folder + ".aside"; }
    QString _folder;
    Way _way;
    bool _made = false;
    bool _mounted = false;
    std::string _why;
};

} // namespace qvtest
