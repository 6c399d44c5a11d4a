#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

// Functions and methods whose signature inspect.signature() (and so help(), editors and stubtest) can read: the
// docstring starts with a text signature, "name(a, b=None, *, c=True)\n--\n\n", which Python reads as the
// function's __text_signature__. It is made from the same py::arg list the binding uses, so the two cannot disagree;
// pybind11's own signature line is turned off for the module (py::options), since it is no text signature.

namespace signature_detail {

inline void Add(std::string& s, const char* part) { s += (s.empty() ? "" : ", ") + std::string(part); }
inline void Add(std::string& s, const pybind11::arg_v& a) {
  Add(s, (std::string(a.name) + "=" + pybind11::repr(a.value).cast<std::string>()).c_str());
}
inline void Add(std::string& s, const pybind11::arg& a) { Add(s, a.name); }
inline void Add(std::string& s, const pybind11::kw_only&) { Add(s, "*"); }
inline void Add(std::string& s, const pybind11::pos_only&) { Add(s, "/"); }
// Call guards, return value policies: no part of the signature.
template <class T>
void Add(std::string&, const T&) {}

template <class... Extra>
std::string Doc(const char* name, const char* first, const char* last, const char* text, const Extra&... extra) {
  std::string params = first;
  (Add(params, extra), ...);
  if (*last != '\0') Add(params, last);
  return std::string(name) + "(" + params + ")\n--\n\n" + text;
}

}  // namespace signature_detail

// m.def(name, f, extra..., doc) with the text signature of `extra`'s arguments before `doc`.
template <class F, class... Extra>
void DefFunction(pybind11::module_& m, const char* name, F&& f, const char* doc, const Extra&... extra) {
  const std::string d = signature_detail::Doc(name, "", "", doc, extra...);
  m.def(name, std::forward<F>(f), extra..., d.c_str());
}

// c.def(name, f, extra..., doc) for a method: the signature starts with self.
template <class C, class F, class... Extra>
void DefMethod(C& c, const char* name, F&& f, const char* doc, const Extra&... extra) {
  const std::string d = signature_detail::Doc(name, "self", "", doc, extra...);
  c.def(name, std::forward<F>(f), extra..., d.c_str());
}

// DefMethod for a method that also takes keyword arguments of any name (py::kwargs), `kwargs` ("**fields").
template <class C, class F, class... Extra>
void DefMethodWithKwargs(C& c, const char* name, const char* kwargs, F&& f, const char* doc, const Extra&... extra) {
  const std::string d = signature_detail::Doc(name, "self", kwargs, doc, extra...);
  c.def(name, std::forward<F>(f), extra..., d.c_str());
}
