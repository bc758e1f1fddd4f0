// Syntax tree nodes: construction and list links.
#include "script/compiler/tree_node.h"

// Allocates tree nodes in blocks and links them into sibling lists and under parents. A list's
// head keeps a pointer to its tail, so Append finds the end without a walk and must be called on
// the head.
void cTreeNod::Append(cTreeNod* list)
{
    if (!list) return;
    cTreeNod* tail = last ? last : this;
    tail->next = list;
    list->prev = tail;
    cTreeNod* end = list;
    for (cTreeNod* node = list; node; node = node->next)
    {
        node->parent = parent;
        end = node;
    }
    // The appended head is now an inner node, and only the combined list's head may keep a tail
    // pointer.
    list->last = nullptr;
    last = end;
}

void cTreeNod::InsertAfter(cTreeNod* node)
{
    // Read before next is overwritten below, which would hide that this was the tail.
    const bool wasTail = next == nullptr;
    node->parent = parent;
    node->next = next;
    node->prev = this;
    node->last = nullptr;
    if (next) next->prev = node;
    next = node;
    if (!wasTail) return;
    // The list head keeps the last-node pointer.
    cTreeNod* head = this;
    while (head->prev)
        head = head->prev;
    head->last = node;
}

int cTreeNod::ListLength() const
{
    int count = 0;
    for (const cTreeNod* node = this; node; node = node->next)
        ++count;
    return count;
}

void cScrTree::SetChild(cTreeNod* node, int n, cTreeNod* list)
{
    node->child[n - 1] = list;
    for (cTreeNod* item = list; item; item = item->next)
    {
        item->parent = node;
        // A child of height 3 raises the node to at least 4. Ancestors are not updated, so
        // subtrees should be complete before they are attached.
        if (item->height >= node->height) node->height = item->height + 1;
    }
}

cTreeNod* cScrTree::NewNode(const tNodeChecks& checks, int op, int declType, int name, int name2, int line,
                            int file, cTreeNod* c1, cTreeNod* c2, cTreeNod* c3, cTreeNod* c4, cTreeNod* c5)
{
    // With 256 nodes in one block, the next call adds a second and takes its slot 0. Existing
    // blocks stay put, so node pointers remain valid.
    if (m_count == m_blocks.size() * kBlockNodes)
        m_blocks.push_back(std::make_unique<cTreeNod[]>(kBlockNodes));
    cTreeNod* node = &m_blocks.back()[m_count % kBlockNodes];
    ++m_count;
    node->check = checks.check;
    node->extra = checks.extra;
    node->op = op;
    node->declType = declType;
    node->name = name;
    node->name2 = name2;
    node->line = line;
    node->file = file;
    cTreeNod* children[kNodeChildren] = {c1, c2, c3, c4, c5};
    for (int i = 0; i < kNodeChildren; ++i)
        SetChild(node, i + 1, children[i]);
    return node;
}
