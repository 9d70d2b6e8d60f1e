#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** Shows the menu as juce::PopupMenu::showMenuAsync does (a click on an item is taken as it
    comes by the editor's handling of waiting window events), and once the menu's window has
    gone, what that left waiting is handled (the area beneath is drawn again, the focus settles)
    before onClosed gets the chosen item's id (0: closed without a choice): what the choice opens
    keeps the focus it takes. Message thread. */
void showPopupMenuAsync (juce::PopupMenu menu, const juce::PopupMenu::Options& options, std::function<void (int)> onClosed);
} // namespace vesk
