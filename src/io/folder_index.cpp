/*
 * Build walks the tree depth first from the root, and Resolve later follows the same nodes one
 * name part at a time. Both read folders through List, which fills a node's sorted children and
 * its stamp. Nodes refer to each other by index into m_nodes, with the root at 0, and are created
 * by NodeOf when a subfolder is first needed. Until Build has run there is no root node, and
 * Resolve answers false.
 */
#include "io/folder_index.h"

#include "io/file_constants.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// The cast to unsigned char matters because toupper is undefined for the negative values a plain
// char can hold in non-ASCII names.
std::string Folded(const char* text, size_t length)
{
    std::string key(text, length);
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The root's path is empty, so "a.txt" there stays "a.txt" instead of becoming "/a.txt"; under
// "Data" it becomes "Data/a.txt".
std::string Below(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}
} // namespace

bool cFolderIndex::Build(const char* root, const tFileVisitor& visit)
{
    m_root = root && root[0] ? root : ".";
    m_nodes.clear();
    m_listings = 0;
    m_nodes.push_back(tNode{});
    m_nodes[0].disk = m_root;
    if (!List(0)) return false;
    // Seeding the set with the root's identity stops a link back to the root from starting the
    // walk again. List(0) has to come first, as it fills the stamp.
    tWalked walked{{m_nodes[0].stamp.device, m_nodes[0].stamp.inode}};
    Walk(0, walked, visit);
    return true;
}

bool cFolderIndex::List(int index)
{
    std::vector<tChild> children;
    const std::string& path = m_nodes[index].disk;
    platform::fs::tFolderStamp stamp;
    // With the stamp taken first, a change made during the listing leaves an older time in the
    // node, so a later miss lists the folder again.
    const bool listed = platform::fs::StampFolder(path.c_str(), stamp) &&
                        platform::fs::ListFolder(
                            path.c_str(),
                            [](const char* name, platform::fs::eEntryKind kind, void* context)
                            {
                                if (kind == platform::fs::eEntryKind::kOther) return;
                                const bool folder = kind == platform::fs::eEntryKind::kFolder;
                                static_cast<std::vector<tChild>*>(context)->push_back(
                                    tChild{Folded(name, std::strlen(name)), name, folder, -1});
                            },
                            &children);
    ++m_listings;
    // A failed listing returns before the node is touched, so its earlier children and stamp stay.
    // The attempt is still counted.
    if (!listed)
    {
        cDebugSystem::SendToLog(io::kPakChannel, "RecSubdirSearch FAILED!\n");
        return false;
    }
    // Names that differ only in case: the first in byte order stands for them all.
    std::sort(children.begin(), children.end(),
              [](const tChild& a, const tChild& b)
              { return a.key != b.key ? a.key < b.key : a.real < b.real; });
    // This relies on the sort: README and Readme share the key README, README sorts first, and
    // Readme is dropped.
    children.erase(std::unique(children.begin(), children.end(),
                               [](const tChild& a, const tChild& b) { return a.key == b.key; }),
                   children.end());
    // A folder listed before keeps its node.
    tNode& node = m_nodes[index];
    for (tChild& child : children)
    {
        // Child still searches the previous list here, because node.children is replaced after the
        // loop. The real spelling must match too, since the old node's disk path was built from
        // it.
        const tChild* before = child.folder ? Child(index, child.key) : nullptr;
        if (before && before->folder && before->real == child.real) child.node = before->node;
    }
    node.children = std::move(children);
    node.stamp = stamp;
    node.listed = true;
    return true;
}

// A folder that can no longer be stamped counts as changed. Adding or removing an entry alters the
// time of the folder holding it, not of those above, so each level has its own check.
bool cFolderIndex::StillCurrent(const tNode& node) const
{
    platform::fs::tFolderStamp now;
    return node.listed && platform::fs::StampFolder(node.disk.c_str(), now) &&
           platform::fs::SameFolder(now, node.stamp) && now.modifiedNs == node.stamp.modifiedNs;
}

// The reference to child stays valid across push_back because it lies in a node of a deque, which
// does not move its elements when it grows at the end. The new node starts unlisted.
int cFolderIndex::NodeOf(int parent, tChild& child)
{
    if (child.node < 0)
    {
        child.node = static_cast<int>(m_nodes.size());
        tNode node;
        node.real = Below(m_nodes[parent].real, child.real);
        node.disk = m_nodes[parent].disk + "/" + child.real;
        m_nodes.push_back(std::move(node));
    }
    return child.node;
}

// The binary search needs children sorted by key and a key already folded. The pointer returned
// holds until List replaces that node's children.
cFolderIndex::tChild* cFolderIndex::Child(int node, const std::string& key)
{
    std::vector<tChild>& children = m_nodes[node].children;
    const auto found =
        std::lower_bound(children.begin(), children.end(), key,
                         [](const tChild& child, const std::string& wanted) { return child.key < wanted; });
    return found != children.end() && found->key == key ? &*found : nullptr;
}

// The node at index must be listed already. Its files are reported before any subfolder is
// entered.
void cFolderIndex::Walk(int index, tWalked& walked, const tFileVisitor& visit)
{
    std::vector<int> folders;
    for (tChild& child : m_nodes[index].children)
    {
        if (!child.folder)
            visit(Below(m_nodes[index].real, child.real));
        else
            folders.push_back(NodeOf(index, child));
    }
    for (const int folder : folders)
    {
        platform::fs::tFolderStamp stamp;
        if (!platform::fs::StampFolder(m_nodes[folder].disk.c_str(), stamp)) continue;
        // A folder reached a second time keeps its node but is not listed here; Resolve lists it
        // if a name leads through it.
        if (!walked.insert({stamp.device, stamp.inode}).second || !List(folder)) continue;
        Walk(folder, walked, visit);
    }
}

// For "data\Maps/a.txt" the keys DATA and MAPS each lead to a folder's node, then A.TXT must be a
// file. Repeated separators are skipped, and real is written on success alone.
bool cFolderIndex::Resolve(const char* name, std::string& real)
{
    if (!name || m_nodes.empty()) return false;
    int node = 0;
    const char* part = name;
    for (;;)
    {
        while (IsSeparator(*part))
            ++part;
        size_t length = 0;
        while (part[length] && !IsSeparator(part[length]))
            ++length;
        if (length == 0) return false; // a folder name, or nothing
        const std::string key = Folded(part, length);
        part += length;
        const bool last = *part == '\0';

        if (!m_nodes[node].listed && !List(node)) return false;
        tChild* child = Child(node, key);
        // A hit needs no stat; a miss checks the stamp before listing again. The second look-up is
        // required because List has replaced the children.
        if (!child && !StillCurrent(m_nodes[node]) && List(node)) child = Child(node, key);
        // This one test refuses both a folder as the last part and a file in the middle of the
        // path.
        if (!child || child->folder == last) return false;
        if (last)
        {
            real = Below(m_nodes[node].real, child->real);
            return true;
        }
        node = NodeOf(node, *child);
    }
}
