#include "shell/gui/FormFactory.h"

#include <map>

namespace {
std::map<std::string, FormCreator>& Creators() {
  static std::map<std::string, FormCreator> creators;
  return creators;
}
}  // namespace

void RegisterFormCreator(const std::string& name, FormCreator creator) { Creators()[name] = std::move(creator); }

bool HasFormCreator(const std::string& name) {
  auto it = Creators().find(name);
  return it != Creators().end() && it->second;
}

QWidget* CreateForm(const std::string& name) {
  auto it = Creators().find(name);
  return it != Creators().end() && it->second ? it->second() : nullptr;
}
