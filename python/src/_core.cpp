// kelvarn._core: the library's C++ interface (kelvarn/kelvarn.hpp) for
// Python. A run takes a dict of parameters and returns a dict of NumPy
// arrays that own the library's vectors (no copy); the march runs with the
// GIL released, so that threads run histories side by side.
#include <nanobind/nanobind.h>
#include <nanobind/ndarray.h>
#include <nanobind/stl/string.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kelvarn/kelvarn.hpp"

namespace nb = nanobind;

namespace {

// Steps between two calls of the Python callbacks (and two looks for a
// KeyboardInterrupt): a step takes some microseconds, taking the GIL and
// calling Python some tenths of one.
constexpr long callback_interval = 256;
constexpr std::chrono::milliseconds callback_period{100};

double real_value(const std::string& name, nb::handle value) {
  PyObject* o = value.ptr();
  if (PyBool_Check(o) || !(PyFloat_Check(o) || PyLong_Check(o) || PyNumber_Check(o)) ||
      PyUnicode_Check(o) || PyBytes_Check(o))
    throw nb::type_error((name + " must be a real number, not " +
                          std::string(Py_TYPE(o)->tp_name)).c_str());
  const double result = PyFloat_AsDouble(o);
  if (result == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

int integer_value(const std::string& name, nb::handle value) {
  PyObject* o = value.ptr();
  if (PyBool_Check(o) || !PyIndex_Check(o))
    throw nb::type_error((name + " must be an integer, not " +
                          std::string(Py_TYPE(o)->tp_name)).c_str());
  int overflow = 0;
  nb::object index = nb::steal(PyNumber_Index(o));
  if (!index.is_valid()) throw nb::python_error();
  const long result = PyLong_AsLongAndOverflow(index.ptr(), &overflow);
  if (result == -1 && PyErr_Occurred()) throw nb::python_error();
  if (overflow != 0 || result < INT_MIN || result > INT_MAX)
    throw nb::value_error((name + " is out of the range of an int").c_str());
  return static_cast<int>(result);
}

// The index of the word `value` names among `words`.
template <std::size_t N>
int word_value(const std::string& name, nb::handle value, const char* const (&words)[N]) {
  if (!PyUnicode_Check(value.ptr()))
    throw nb::type_error((name + " must be a str, not " +
                          std::string(Py_TYPE(value.ptr())->tp_name)).c_str());
  const std::string word = nb::cast<std::string>(value);
  std::string allowed;
  for (std::size_t k = 0; k < N; ++k) {
    if (word == words[k]) return static_cast<int>(k);
    allowed += (k ? ", " : "") + std::string(words[k]);
  }
  throw nb::value_error((name + " = \"" + word + "\" is not allowed; " + name + " allows " +
                         allowed).c_str());
}

// A value of the parameter's type: a real number for a double, an integer
// for an int.
template <class T> T value_of(const std::string& name, nb::handle value);
template <> double value_of<double>(const std::string& name, nb::handle value) {
  return real_value(name, value);
}
template <> int value_of<int>(const std::string& name, nb::handle value) {
  return integer_value(name, value);
}

// Every parameter's name, in the order of kelvarn/parameter_list.def.
std::string all_names() {
  std::string names;
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) \
  names += (names.empty() ? "" : ", ") + std::string(#name);
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  names += ", " #name;
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) names += ", " #name;
#include "kelvarn/parameter_list.def"
  return names;
}

// The numbers of an iterable (a list, a tuple, a NumPy array).
std::vector<double> real_values(const std::string& name, nb::handle values) {
  std::vector<double> result;
  nb::object iterator = nb::steal(PyObject_GetIter(values.ptr()));
  if (!iterator.is_valid()) {
    PyErr_Clear();
    throw nb::type_error((name + " must be a sequence of real numbers").c_str());
  }
  while (PyObject* item = PyIter_Next(iterator.ptr())) {
    nb::object owned = nb::steal(item);
    result.push_back(real_value(name, owned));
  }
  if (PyErr_Occurred()) throw nb::python_error();
  return result;
}

kelvarn::Parameters to_parameters(const nb::dict& given) {
  kelvarn::Parameters p;
  for (auto item : given) {
    if (!PyUnicode_Check(item.first.ptr()))
      throw nb::type_error("parameter names must be str");
    const std::string name = nb::cast<std::string>(item.first);
    const nb::handle value = item.second;
    // An expansion history of one's own: its table (z ascending, H in
    // km s^-1 Mpc^-1).
    if (name == "expansion_z" || name == "expansion_H") {
      (name == "expansion_z" ? p.expansion.z : p.expansion.H) = real_values(name, value);
      continue;
    }
    bool known = false;
#define KELVARN_PARAMETER(file, type, name_, read, unread, planck2018, check, doc) \
  if (name == #name_) {                                                            \
    p.name_ = value_of<type>(name, value);                                         \
    known = true;                                                                  \
  }
#define KELVARN_OPTION_WORDS(name_, model, default_word, word0, word1, C_word0, C_word1, doc) \
  if (name == #name_) {                                                                       \
    static const char* const words[] = {#word0, #word1};                                      \
    p.options.name_ = static_cast<kelvarn::model>(word_value(name, value, words));            \
    known = true;                                                                             \
  }
#define KELVARN_OPTION_AMOUNT(name_, default_value, unit, doc) \
  if (name == #name_) {                                        \
    p.options.name_ = real_value(name, value);                 \
    known = true;                                              \
  }
#include "kelvarn/parameter_list.def"
    if (!known)
      throw nb::type_error(("unknown kelvarn parameter '" + name + "'; the parameters are: " +
                            all_names()).c_str());
  }
  return p;
}

nb::dict from_parameters(const kelvarn::Parameters& p) {
  nb::dict result;
#define KELVARN_PARAMETER(file, type, name, read, unread, planck2018, check, doc) \
  result[#name] = p.name;
#define KELVARN_OPTION_WORDS(name, model, default_word, word0, word1, C_word0, C_word1, doc) \
  result[#name] = p.options.name == kelvarn::model::word1 ? #word1 : #word0;
#define KELVARN_OPTION_AMOUNT(name, default_value, unit, doc) result[#name] = p.options.name;
#include "kelvarn/parameter_list.def"
  return result;
}

nb::str text(const std::string& s) {
  return nb::steal<nb::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()),
                                                 "replace"));
}

nb::list messages(const std::vector<kelvarn::Message>& list) {
  nb::list result;
  for (const kelvarn::Message& m : list)
    result.append(nb::make_tuple(static_cast<int>(m.code), text(m.file), text(m.parameter),
                                 text(m.text)));
  return result;
}

// A NumPy array owning `values` (moved, not copied).
nb::object array(std::vector<double>&& values) {
  auto* owned = new std::vector<double>(std::move(values));
  nb::capsule owner(owned, [](void* p) noexcept { delete static_cast<std::vector<double>*>(p); });
  return nb::ndarray<nb::numpy, double, nb::ndim<1>>(owned->data(), {owned->size()}, owner)
      .cast();
}

bool on_main_thread() {
  nb::module_ threading = nb::module_::import_("threading");
  return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

nb::dict run(const nb::dict& parameters, nb::object progress, nb::object cancel) {
  if (!progress.is_none() && !PyCallable_Check(progress.ptr()))
    throw nb::type_error("progress must be callable or None");
  if (!cancel.is_none() && !PyCallable_Check(cancel.ptr()))
    throw nb::type_error("cancel must be callable or None");
  const kelvarn::Parameters p = to_parameters(parameters);

  // The callbacks take the GIL every callback_interval steps. An exception
  // they raise (or a KeyboardInterrupt, on the main thread) ends the run
  // and is raised again once the GIL is back.
  const bool watch_signals = on_main_thread();
  bool failed = false;
  nb::object error_type, error_value, error_traceback;
  auto keep_error = [&]() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    error_type = nb::steal(type);
    error_value = nb::steal(value);
    error_traceback = nb::steal(traceback);
    failed = true;
  };
  long progress_steps = 0, cancel_steps = 0;
  auto last_look = std::chrono::steady_clock::now();
  kelvarn::Callbacks callbacks;
  if (!progress.is_none())
    callbacks.progress = [&](int pass, int passes, double z) {
      if (progress_steps++ % callback_interval != 0 || failed) return;
      nb::gil_scoped_acquire gil;
      PyObject* done = PyObject_CallFunction(progress.ptr(), "iid", pass, passes, z);
      if (done)
        Py_DECREF(done);
      else
        keep_error();
    };
  if (!cancel.is_none() || !progress.is_none() || watch_signals)
    callbacks.cancel = [&]() {
      if (failed) return true;
      // Every callback_interval steps, and whenever callback_period has
      // passed since the last look: slow steps (many feedback levels, a
      // busy machine) must not hold a KeyboardInterrupt or a timeout up.
      const auto now = std::chrono::steady_clock::now();
      if (cancel_steps++ % callback_interval != 0 && now - last_look < callback_period)
        return false;
      last_look = now;
      nb::gil_scoped_acquire gil;
      if (watch_signals && PyErr_CheckSignals() != 0) {
        keep_error();
        return true;
      }
      if (cancel.is_none()) return false;
      PyObject* answer = PyObject_CallNoArgs(cancel.ptr());
      if (!answer) {
        keep_error();
        return true;
      }
      const int truth = PyObject_IsTrue(answer);
      Py_DECREF(answer);
      if (truth < 0) {
        keep_error();
        return true;
      }
      return truth != 0;
    };

  kelvarn::History history;
  {
    nb::gil_scoped_release released;
    history = kelvarn::run(p, callbacks);
  }
  if (failed) {
    PyErr_Restore(error_type.release().ptr(), error_value.release().ptr(),
                  error_traceback.release().ptr());
    throw nb::python_error();
  }

  nb::dict result;
  result["status"] = static_cast<int>(history.status);
  result["z"] = array(std::move(history.z));
  result["HydI"] = array(std::move(history.HydI));
  result["HydII"] = array(std::move(history.HydII));
  result["HeI"] = array(std::move(history.HeI));
  result["HeII"] = array(std::move(history.HeII));
  result["HeIII"] = array(std::move(history.HeIII));
  result["el"] = array(std::move(history.el));
  result["T_matter"] = array(std::move(history.T_matter));
  result["overheating"] = nb::bytes(history.overheating.data(), history.overheating.size());
  result["messages"] = messages(history.messages);
  return result;
}

nb::list check(const nb::dict& parameters) {
  const kelvarn::Parameters p = to_parameters(parameters);
  std::vector<kelvarn::Message> refusals;
  {
    nb::gil_scoped_release released;
    refusals = kelvarn::check(p);
  }
  return messages(refusals);
}

}  // namespace

NB_MODULE(_core, m) {
  m.doc() =
      "The kelvarn library in-process: run(parameters) computes a recombination history "
      "with the GIL released.";
  m.def("run", &run, nb::arg("parameters"), nb::arg("progress") = nb::none(),
        nb::arg("cancel") = nb::none(),
        "run(parameters, progress=None, cancel=None) -> dict\n\n"
        "The history of `parameters` (a dict: the entries of the five parameter files and the "
        "physics options; a missing one is 0, or the option's default, the accurate "
        "setting's; expansion_z and expansion_H, sequences, an expansion history of one's own "
        "in km s^-1 Mpc^-1). Returns {'status', 'z', 'HydI', 'HydII', 'HeI', 'HeII', 'HeIII', 'el', "
        "'T_matter' (float64 arrays), 'overheating' (bytes), 'messages' (list of (code, file, parameter, text))}. "
        "progress(pass, passes, z) and cancel() -> bool are called now and then with the GIL "
        "held; an exception they raise ends the run and is raised here.");
  m.def("check", &check, nb::arg("parameters"),
        "check(parameters) -> list of (code, file, parameter, text): the refusals of the "
        "parameters, empty when every value is accepted.");
  m.def("planck2018", []() { return from_parameters(kelvarn::planck2018()); },
        "planck2018() -> dict: the Planck 2018 cosmology in the accurate setting down to "
        "z_end = 1e-3, the library's default, options included.");
  m.def("version", []() { return std::string(kelvarn::version()); },
        "version() -> str: the library's version.");
}
