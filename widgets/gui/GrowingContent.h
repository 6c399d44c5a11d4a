#pragma once

class QWidget;

// For a child window whose content changes size while it is open (figures that get longer, warnings that come and
// go, texts wrapped at another width). A layout looks after neither for a widget that is not a window of its own:
//  - a word-wrapped label gets no more height than its size hint asks for, whatever its width: each one in `form` is
//    kept at least as high as its text needs at the width it has;
//  - the main window's sub-window around `form` (or `form` itself, as a window of its own) is never smaller than
//    the form's minimum size: it grows when that does (not when maximised or minimised), so nothing is squeezed
//    over anything else, and moves left and up as far as it needs to stay inside the main window's area.
// Call once, after the form's controls are built.
void FollowGrowingContent(QWidget* form);
