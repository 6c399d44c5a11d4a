#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Why a box commits: Enter in the box, the focus leaving it, or the program asking (EntryFilter::Commit).
enum class CommitCause { Enter, FocusOut, Program };

// Keystroke handling shared by every number box of the chip windows and the word editors.
//
// EntryFilter is an event filter installed on one QLineEdit:
//  - each typed character (code 0..255) passes the chain of pure keystroke filters in order (KeyFilterReal,
//    KeyFilterNoSign, ... bound to the decimal separator by the caller); a filter returning 0 drops the key, a filter
//    returning another code replaces the character ("e" -> "E", "a" -> "A");
//  - then the window's own rule (SetRule), e.g. "one decimal separator only"; it returns the code to insert or 0;
//  - a typed "." or "," never vanishes silently: when the chain and rule refuse it, the other of the two is tried,
//    so either key types the separator the field takes; when both are refused the box shows why (a tool tip at
//    the box: a second separator, or a field of whole numbers);
//  - every key other than Enter first runs the "other key" hook (SetOtherKeyHook), used for the length limits;
//  - Enter (either key) emits Committed() and is swallowed, so no default button fires;
//  - focus arriving selects the whole text; focus leaving emits Committed(), except when the focus only moves to
//    another top-level window or a popup (a message box opened by the commit itself must not commit again).
// A commit that is already running is never re-entered. The keys are only a convenience: text can also arrive by
// pasting, dropping or from the program, so a commit handler checks the whole text (ReadUnsigned) and never relies
// on what the chain lets through. A handler that wants to hand the focus on after its commit uses FocusAfterEnter.
class EntryFilter : public QObject {
  Q_OBJECT
 public:
  using KeyFilter = std::function<int(int code)>;
  using Rule = std::function<int(QLineEdit& box, int code)>;
  using Hook = std::function<void(QLineEdit& box, int code)>;

  // Installs a filter on `box` (owned by the box) and returns it.
  static EntryFilter* Attach(QLineEdit* box, std::vector<KeyFilter> chain = {});
  // The filter installed on `box`, or nullptr.
  static EntryFilter* Of(const QLineEdit* box);

  void SetChain(std::vector<KeyFilter> chain) { chain_ = std::move(chain); }
  void SetRule(Rule rule) { rule_ = std::move(rule); }
  void SetOtherKeyHook(Hook hook) { otherKey_ = std::move(hook); }
  void SetCommitOnFocusOut(bool on) { commitOnFocusOut_ = on; }
  // Typing limit: a typed character is refused when the text without its selection already holds `n` characters
  // (0 = none). Unlike QLineEdit::setMaxLength it never cuts text that the program sets.
  void SetMaxLength(int n) { maxLength_ = n; }
  int MaxLength() const { return maxLength_; }

  // Passes `code` through the chain and the rule: the code to insert, or 0 when the key is dropped.
  int Filter(int code) const;
  // Emits Committed() unless a commit is already running; `cause` is what the handlers see (Cause()).
  void Commit(CommitCause cause = CommitCause::Program);
  bool Committing() const { return committing_; }
  // Why the commit running in this box runs (Program when none runs).
  CommitCause Cause() const { return cause_; }
  // The cause of the innermost commit running now in any box; nothing when no commit runs.
  static std::optional<CommitCause> RunningCommit();

 signals:
  void Committed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit EntryFilter(QLineEdit* box);
  bool OnKey(class QKeyEvent* e);
  // A "." or "," typed: inserts the separator the field takes, or shows why none can be typed. Always handled.
  void OnSeparatorKey(int code);

  QLineEdit* box_;
  std::vector<KeyFilter> chain_;
  Rule rule_;
  Hook otherKey_;
  bool commitOnFocusOut_ = true;
  bool committing_ = false;
  int keysSinceFocusIn_ = 0;
  CommitCause cause_ = CommitCause::Program;
  int maxLength_ = 0;
};

// Stops every entry box of `window` from committing on focus-out. A window calls it in its destructor, before its
// children go away: the focus leaving a dying box must not run a handler of a half-destroyed window.
void StopEntryCommits(QWidget* window);

// A number box that shows a value in engineering units and keeps the register word it stands for, as decimal
// text, in its tag. Spins and word editors work on the tag; the window writes the register after every tag change.
class ValueBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit ValueBox(QWidget* parent = nullptr);

  const std::string& Tag() const { return tag_; }
  void SetTag(const std::string& tag) { tag_ = tag; }
  // The keystroke filter of this box (always installed).
  EntryFilter& Entry() const { return *entry_; }

 signals:
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  std::string tag_;
  EntryFilter* entry_;
};

// Marks, for its lifetime, the box whose commit is running, so that a display update leaves that box as the commit
// wrote it.
class EditingScope {
 public:
  EditingScope(QWidget*& slot, QWidget* box) : slot_(slot), was_(slot) { slot_ = box; }
  ~EditingScope() { slot_ = was_; }
  EditingScope(const EditingScope&) = delete;
  EditingScope& operator=(const EditingScope&) = delete;

 private:
  QWidget*& slot_;
  QWidget* was_;
};

// Hands the focus on after a commit, as Enter in a box asks for ("done here, next": LOAD, OK). Moves it to `target`
// only while a commit started by Enter runs; a commit on focus-out leaves the focus where the user put it, and so
// does a call outside any commit. The move counts as a keyboard move, so a button shows that it has the focus (and
// Enter presses it, widgets/gui/ButtonKeys.h). Returns true when the focus was moved.
bool FocusAfterEnter(QWidget* target);
// A commit that refuses its text keeps the focus in its box when it came from Enter, also past a message box the
// commit showed; on focus-out the focus stays where the user put it. Returns true when it acted.
bool KeepFocusAfterEnter(QWidget* box);

// What a commit finds in a box whose value has no sign, whatever way the text arrived (typed, pasted, dropped, set
// by the program): NotANumber (the field's non-numeric rule applies), Negative (the field's range rule applies,
// `value` holds the number) or Number (>= 0, in `value`). Numbers are read with ParseNumber (chip/NumberText.h).
enum class UnsignedText { NotANumber, Negative, Number };
UnsignedText ReadUnsigned(const QString& text, double& value);

// Rule helper: refuses a second decimal separator `sep` unless the current selection contains the existing one.
// Returns `code` or 0.
int RefuseSecondSeparator(const QLineEdit& box, int code, int sep);

// Position (1-based) of `sep` in `text`, 0 when absent.
int SeparatorPos(const QString& text, int sep);
