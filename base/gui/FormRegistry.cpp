#include "base/gui/FormRegistry.h"

#include <QObject>
#include <algorithm>

namespace {

struct Entry {
  QPointer<QWidget> form;
  std::string name;
  FormOp refresh;
  std::map<std::string, FormOp> ops;
  QMetaObject::Connection destroyedConnection;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

std::map<int, std::function<void(const std::string&, bool)>>& Listeners() {
  static std::map<int, std::function<void(const std::string&, bool)>> listeners;
  return listeners;
}

void Notify(const std::string& name, bool loaded) {
  // A copy: a listener may add or remove listeners.
  auto listeners = Listeners();
  for (auto& [id, fn] : listeners) fn(name, loaded);
}

// Destroyed windows leave a null QPointer behind when their destroyed signal came after the widget part was gone.
void DropDead() {
  auto& e = Entries();
  e.erase(std::remove_if(e.begin(), e.end(), [](const Entry& x) { return x.form.isNull(); }), e.end());
}

const Entry* Find(const std::string& name) {
  DropDead();
  for (const auto& e : Entries())
    if (e.name == name) return &e;
  return nullptr;
}

void RemoveWhere(const std::function<bool(const Entry&)>& match) {
  auto& entries = Entries();
  for (auto it = entries.begin(); it != entries.end();) {
    if (match(*it)) {
      std::string name = it->name;
      QObject::disconnect(it->destroyedConnection);
      it = entries.erase(it);
      Notify(name, false);
    } else {
      ++it;
    }
  }
}

}  // namespace

void RegisterForm(QWidget* form, const std::string& name, FormOp refresh, std::map<std::string, FormOp> ops) {
  if (!form) return;
  RemoveWhere([&](const Entry& e) { return e.name == name || e.form == form; });
  Entry entry{form, name, std::move(refresh), std::move(ops), {}};
  entry.destroyedConnection = QObject::connect(form, &QObject::destroyed, [form] {
    RemoveWhere([form](const Entry& e) { return e.form.isNull() || e.form == form; });
  });
  Entries().push_back(std::move(entry));
  Notify(name, true);
}

void UnregisterForm(QWidget* form) {
  RemoveWhere([form](const Entry& e) { return e.form == form; });
}

bool IsFormLoaded(const std::string& name) { return Find(name) != nullptr; }

QWidget* FindForm(const std::string& name) {
  const Entry* e = Find(name);
  return e ? e->form.data() : nullptr;
}

std::vector<std::string> LoadedFormNames() {
  DropDead();
  std::vector<std::string> names;
  for (const auto& e : Entries()) names.push_back(e.name);
  return names;
}

bool RefreshForm(const std::string& name) {
  const Entry* e = Find(name);
  if (!e || !e->refresh) return false;
  FormOp refresh = e->refresh;  // the entry may go away while the window refreshes
  refresh();
  return true;
}

bool CallFormOp(const std::string& name, const std::string& op) {
  const Entry* e = Find(name);
  if (!e) return false;
  auto it = e->ops.find(op);
  if (it == e->ops.end() || !it->second) return false;
  FormOp fn = it->second;
  fn();
  return true;
}

int AddFormListener(std::function<void(const std::string&, bool)> listener) {
  static int next = 1;
  int id = next++;
  Listeners()[id] = std::move(listener);
  return id;
}

void RemoveFormListener(int id) { Listeners().erase(id); }

namespace {
ShowFormHandler& ShowHandler() {
  static ShowFormHandler handler;
  return handler;
}
}  // namespace

void SetShowFormHandler(ShowFormHandler handler) { ShowHandler() = std::move(handler); }

QWidget* ShowForm(const std::string& name) { return ShowHandler() ? ShowHandler()(name) : nullptr; }
