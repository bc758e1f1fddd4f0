// Syntax tree nodes: construction kinds and list links.
#include "script/compiler/tree_node.h"

namespace
{
struct tKindBits
{
    int kind;
    uint32_t check;
    uint32_t extra;
};

constexpr tKindBits kKinds[] = {
    {0, 0, 0},           {3, 0x4, 0},          {5, 0x800, 0},      {6, 0x8, 0},         {7, 0x10, 0},
    {8, 0x30, 0},        {9, 0x40, 0},         {10, 0x100, 0},     {11, 0x100, 0},      {12, 0x80, 0},
    {13, 0x200, 0},      {14, 0x400, 0},       {15, 0x2, 0},       {16, 0x12, 0},       {17, 0x1002, 0},
    {18, 0x3002, 0},     {19, 0x40404000, 0},  {20, 0x30000, 0},   {21, 0x8000, 0},     {22, 0x80080, 0},
    {23, 0x41014000, 0}, {24, 0x34000, 0},     {25, 0x444000, 0},  {26, 0x404080, 0},   {27, 0x100000, 0},
    {28, 0x200000, 0},   {29, 0x20000, 0},     {30, 0x2000000, 0}, {31, 0x6080000, 0},  {32, 0x40014000, 0},
    {33, 0x10000000, 0}, {34, 0x6000000, 0},   {35, 0x8000000, 0}, {36, 0x20100000, 0}, {37, 0x14000, 0},
    {38, 0x80000000, 0}, {39, 0x800000, 0},    {40, 0x4800000, 8}, {41, 0x2000000, 2},  {42, 0x2000000, 2},
    {43, 0, 8},          {44, 0, 16},          {45, 0, 32},        {46, 0, 32},         {47, 0x100000, 0},
    {48, 0x6010000, 0},  {49, 0x2010000, 192},
};
} // namespace

bool TreeKindBits(int kind, uint32_t* check, uint32_t* extra)
{
    for (const tKindBits& entry : kKinds)
    {
        if (entry.kind == kind)
        {
            *check = entry.check;
            *extra = entry.extra;
            return true;
        }
    }
    *check = 0;
    *extra = 0;
    return false;
}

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
    list->last = nullptr;
    last = end;
}

void cTreeNod::InsertAfter(cTreeNod* node)
{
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
        if (item->height >= node->height) node->height = item->height + 1;
    }
}

cTreeNod* cScrTree::NewNode(int kind, int op, int declType, int name, int name2, int line, int file,
                            cTreeNod* c1, cTreeNod* c2, cTreeNod* c3, cTreeNod* c4, cTreeNod* c5)
{
    if (m_count == m_blocks.size() * kBlockNodes)
        m_blocks.push_back(std::make_unique<cTreeNod[]>(kBlockNodes));
    cTreeNod* node = &m_blocks.back()[m_count % kBlockNodes];
    ++m_count;
    TreeKindBits(kind, &node->check, &node->extra);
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
