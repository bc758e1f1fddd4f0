// cFolderIndex: the names of a mounted folder tree, folded to upper case, so that a name the
// table does not hold resolves to its real on-disk path without listing folders again.
#pragma once

#include "fs/fs.h"

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Built once at mount by walking the tree; linked folders are walked too, each real folder once
// (a folder reached again through another link is not walked again). Resolve answers from the
// index and lists a folder again only when its stamp (identity and nanosecond modification time)
// differs from the one taken at its last listing, so a miss costs a look-up and one stat of the
// deepest folder reached. Of names on disk that differ only in case, the first in byte order
// stands for them all (engine names carry no case), in the walk and in every look-up alike.
// Game thread only.
class cFolderIndex
{
public:
    // Called with the path below the root ('/'-separated, real case) of every file found.
    using tFileVisitor = std::function<void(const std::string& relative)>;

    // Walks root (a real path) and everything below it; false when root cannot be listed. A
    // subfolder that cannot be listed is left out. Each failed listing is logged.
    bool Build(const char* root, const tFileVisitor& visit);

    // The real path below the root of name (parts separated by '\' or '/', any case), which must
    // name a file; false when nothing on disk matches it.
    bool Resolve(const char* name, std::string& real);

    // Folder listings made since Build began, for tests and statistics.
    int Listings() const { return m_listings; }

private:
    struct tChild
    {
        std::string key; // the name in upper case
        std::string real;
        bool folder;
        int node; // index of the folder's node once it has one, else -1
    };
    struct tNode
    {
        std::string real;                 // below the root, '/'-separated; "" for the root itself
        std::string disk;                 // the whole path on disk
        std::vector<tChild> children;     // sorted by key, one child per key
        platform::fs::tFolderStamp stamp; // taken just before the listing
        bool listed = false;
    };

    bool List(int node);
    bool StillCurrent(const tNode& node) const;
    int NodeOf(int parent, tChild& child);
    tChild* Child(int node, const std::string& key);
    // Real folders (device, inode) walked so far.
    using tWalked = std::set<std::pair<uint64_t, uint64_t>>;
    void Walk(int node, tWalked& walked, const tFileVisitor& visit);

    std::string m_root;
    std::deque<tNode> m_nodes; // grows while children are walked: references must stay valid
    int m_listings = 0;
};
