/*
 * Sizes the modal dialog from its root widget when the creation record gives no size, and
 * refreshes the tree by flagging its style sheet changed before forcing alignment.
 */
#include "swl/src/Window/Dialog.h"

namespace KV::SWL {

void Dialog::refresh()
{
    if (Widget* root = getRoot())
        root->setStyleSheetChanged();
    forceAlign();
}

int Dialog::doDialog(const UIA::Dialog::CreateData& data)
{
    using CD = UIA::Dialog::CreateData;
    CD copy = data;
    if (!(copy.creationFlags & CD::kUseSize)) {
        const Widget* root = getRoot();
        const int w = root != nullptr ? root->getWidth() : 0;
        const int h = root != nullptr ? root->getHeight() : 0;
        // A root of width 0 takes kDefaultWidth, so left 10 gives right 410.
        copy.rect.right = copy.rect.left + (w != 0 ? w : kDefaultWidth);
        copy.rect.bottom = copy.rect.top + (h != 0 ? h : kDefaultHeight);
        copy.creationFlags |= CD::kUseSize | CD::kContentSize;
    }
    return UIA::Dialog::doDialog(copy);
}

} // namespace KV::SWL
