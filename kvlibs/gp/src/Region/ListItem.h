#pragma once
// The node of the intrusive doubly linked lists kept by regions. Nodes are plain data so
// that the pool can hand them out without construction or destruction.

namespace KV::GP::DETAIL {

template <class T>
struct ListItem
{
    ListItem* prev;
    ListItem* next;
    T rect;
};

} // namespace KV::GP::DETAIL
