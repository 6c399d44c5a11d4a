#pragma once

#include <cstdint>
#include <functional>
#include <string>

class clsEZUSB;

// How this copy of the program (or any other front end) comes to own a board. Boards are shared between running
// copies: each writes its own non-zero identity as the board's host ID and 0 when it lets go.

enum class ClaimOutcome {
  NoBoard,      // the enumeration found no board
  NoAccess,     // no board could be opened, and at least one was refused for lack of rights (AccessProblemText)
  Claimed,      // the first free board now carries `identity`; it is the selected board
  ChosenInUse,  // every board was owned; the user chose one anyway (the choice claimed it)
  NotChosen,    // every board was owned and none was chosen
};

// Enumerates the boards and claims the first whose host ID reads 0, or names an owner that has ended
// (OwnerHasEnded), by selecting it and writing `identity` into it.
// The walk keeps one host-ID variable: a board whose owner cannot be read counts as owned by the board before it.
// When every board is owned, `choose` runs (the selection dialog: it returns true when the user claimed a board);
// its outcome is told in a message box ("Warning" that the board is used by another copy, or that none was
// selected). Without `choose` the walk ends with NotChosen and shows nothing.
// The caller keeps the program's own state: a claim makes the board reachable and turns status polling on, a
// choice of a board in use turns status polling off.
ClaimOutcome ClaimFirstFreeBoard(clsEZUSB& usb, uint32_t identity, const std::function<bool()>& choose = {});

// One line that says a board is there but this user may not open it, and how to fix that; empty when no open was
// refused for lack of rights.
std::string AccessProblemText(clsEZUSB& usb);
// The same for a status line, short enough for a small screen: the missing permission and the fix in a few words;
// empty as above.
std::string AccessProblemStatus(clsEZUSB& usb);

// Whether the owner `id` of a board is a front end of this user's that has ended without letting go of it (its
// instance socket refuses, or is gone where every owner is this user's): its board may be claimed as a free one.
// Owners of other users or machines are never taken for ended.
bool OwnerHasEnded(clsEZUSB& usb, uint32_t id);

// The owner of a board as a board list shows it.
struct BoardOwner {
  // "NA" for firmware older than host IDs, "ENA" when the host ID cannot be read, "Unused" for 0, "Using" for the
  // lister's own identity, the owner's identity in decimal followed by kNotRunning for an owner that has ended, else
  // the owner's identity in decimal.
  std::string text;
  std::string name;  // what a running owner calls itself ("qd4107d"); empty when it told none
  uint32_t id = 0;   // the host ID read (0 for "NA" and "ENA")
};
// The owner of the board at `index`, as seen by `identity`; a running owner is asked for its name (InstanceOwner:
// a short wait at most).
BoardOwner ReadBoardOwner(clsEZUSB& usb, int index, const std::string& firmwareVersion, uint32_t identity);
// The owner column of a board list: BoardOwner::text, with the owner's name in parentheses when it told one
// ("123456 (qd4107d)").
std::string OwnerText(const BoardOwner& owner);
std::string OwnerText(clsEZUSB& usb, int index, const std::string& firmwareVersion, uint32_t identity);
inline constexpr const char* kNotRunning = " (not running)";
