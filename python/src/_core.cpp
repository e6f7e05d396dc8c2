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
#include <limits>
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
    throw nb::type_error(
        (name + " must be a real number, not " + std::string(Py_TYPE(o)->tp_name)).c_str());
  const double result = PyFloat_AsDouble(o);
  if (result == -1.0 && PyErr_Occurred()) throw nb::python_error();
  return result;
}

int integer_value(const std::string& name, nb::handle value) {
  PyObject* o = value.ptr();
  if (PyBool_Check(o) || !PyIndex_Check(o))
    throw nb::type_error(
        (name + " must be an integer, not " + std::string(Py_TYPE(o)->tp_name)).c_str());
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
    throw nb::type_error(
        (name + " must be a str, not " + std::string(Py_TYPE(value.ptr())->tp_name)).c_str());
  const std::string word = nb::cast<std::string>(value);
  std::string allowed;
  for (std::size_t k = 0; k < N; ++k) {
    if (word == words[k]) return static_cast<int>(k);
    allowed += (k ? ", " : "") + std::string(words[k]);
  }
  throw nb::value_error(
      (name + " = \"" + word + "\" is not allowed; " + name + " allows " + allowed).c_str());
}

// A value of the parameter's type: a real number for a double, an integer
// for an int.
template <class T>
T value_of(const std::string& name, nb::handle value);
template <>
double value_of<double>(const std::string& name, nb::handle value) {
  return real_value(name, value);
}
template <>
int value_of<int>(const std::string& name, nb::handle value) {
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
    if (!PyUnicode_Check(item.first.ptr())) throw nb::type_error("parameter names must be str");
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
      throw nb::type_error(
          ("unknown kelvarn parameter '" + name + "'; the parameters are: " + all_names()).c_str());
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
  return nb::steal<nb::str>(
      PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace"));
}

nb::list messages(const std::vector<kelvarn::Message>& list) {
  nb::list result;
  for (const kelvarn::Message& m : list)
    result.append(
        nb::make_tuple(static_cast<int>(m.code), text(m.file), text(m.parameter), text(m.text)));
  return result;
}

// A NumPy array owning `values` (moved, not copied).
nb::object array(std::vector<double>&& values) {
  auto* owned = new std::vector<double>(std::move(values));
  nb::capsule owner(owned, [](void* p) noexcept { delete static_cast<std::vector<double>*>(p); });
  return nb::ndarray<nb::numpy, double, nb::ndim<1>>(owned->data(), {owned->size()}, owner).cast();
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

// The running integral of a tabulated function (kelvarn._integrals.RunningIntegral):
// the slopes at the nodes, the second-order differences numpy.gradient(f, x,
// edge_order=2) takes, and the integral at every node of the cubic Hermite
// interpolant they make, trapezoid plus slope correction on each interval,
// summed from x[0]. The same operations in the same order as the NumPy
// code, so that the two give the same doubles; here without the NumPy
// calls' overhead, which the optical depths of every grid point paid.
using vector_in = nb::ndarray<const double, nb::ndim<1>, nb::c_contig, nb::device::cpu>;

nb::tuple running_integral(vector_in x_in, vector_in f_in) {
  const std::size_t n = x_in.shape(0);
  if (f_in.shape(0) != n) throw nb::value_error("x and f differ in length");
  if (n < 3) throw nb::value_error("a running integral needs three nodes or more");
  const double* x = x_in.data();
  const double* f = f_in.data();
  std::vector<double> dx(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) dx[k] = x[k + 1] - x[k];
  bool uniform = true;
  for (std::size_t k = 1; k + 1 < n && uniform; ++k) uniform = dx[k] == dx[0];
  std::vector<double> d(n), at(n);
  if (uniform) {
    const double h = dx[0];
    for (std::size_t k = 1; k + 1 < n; ++k) d[k] = (f[k + 1] - f[k - 1]) / (2. * h);
    d[0] = -1.5 / h * f[0] + 2. / h * f[1] + -0.5 / h * f[2];
    d[n - 1] = 0.5 / h * f[n - 3] + -2. / h * f[n - 2] + 1.5 / h * f[n - 1];
  } else {
    for (std::size_t k = 1; k + 1 < n; ++k) {
      const double dx1 = dx[k - 1], dx2 = dx[k];
      const double a = -(dx2) / (dx1 * (dx1 + dx2));
      const double b = (dx2 - dx1) / (dx1 * dx2);
      const double c = dx1 / (dx2 * (dx1 + dx2));
      d[k] = a * f[k - 1] + b * f[k] + c * f[k + 1];
    }
    {
      const double dx1 = dx[0], dx2 = dx[1];
      const double a = -(2. * dx1 + dx2) / (dx1 * (dx1 + dx2));
      const double b = (dx1 + dx2) / (dx1 * dx2);
      const double c = -dx1 / (dx2 * (dx1 + dx2));
      d[0] = a * f[0] + b * f[1] + c * f[2];
    }
    {
      const double dx1 = dx[n - 3], dx2 = dx[n - 2];
      const double a = (dx2) / (dx1 * (dx1 + dx2));
      const double b = -(dx2 + dx1) / (dx1 * dx2);
      const double c = (2. * dx2 + dx1) / (dx2 * (dx1 + dx2));
      d[n - 1] = a * f[n - 3] + b * f[n - 2] + c * f[n - 1];
    }
  }
  at[0] = 0.0;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double h = dx[k];
    const double piece = h / 2 * (f[k] + f[k + 1]) + h * h / 12 * (d[k] - d[k + 1]);
    at[k + 1] = k == 0 ? piece : at[k] + piece;
  }
  return nb::make_tuple(array(std::move(d)), array(std::move(at)));
}

// Where a running integral (nodes x, values f, slopes d, integral at the
// nodes `at`) first reaches `level`: bisection on the interval's quartic,
// as RunningIntegral.solve does it; NaN when it never does.
double integral_level(vector_in x_in, vector_in f_in, vector_in d_in, vector_in at_in,
                      double level) {
  const std::size_t n = x_in.shape(0);
  if (f_in.shape(0) != n || d_in.shape(0) != n || at_in.shape(0) != n)
    throw nb::value_error("x, f, d and the integral differ in length");
  const double* x = x_in.data();
  const double* f = f_in.data();
  const double* d = d_in.data();
  const double* at = at_in.data();
  std::size_t reached = 0;
  while (reached < n && !(at[reached] >= level)) ++reached;
  if (!(level > 0) || reached == n || reached == 0) return std::numeric_limits<double>::quiet_NaN();
  const std::size_t i = reached - 1;
  const double x0 = x[i], h = x[i + 1] - x[i];
  const double start = at[i], f0 = f[i], f1 = f[i + 1];
  const double hd0 = h * d[i], hd1 = h * d[i + 1];
  double low = 0.0, high = 1.0;
  for (int k = 0; k < 60; ++k) {
    const double t = (low + high) / 2;
    const double t2 = t * t, t3 = t * t * t, t4 = t * t * t * t;
    const double within =
        start + h * (f0 * (t - t3 + t4 / 2) + hd0 * (t2 / 2 - 2 * t3 / 3 + t4 / 4) +
                     f1 * (t3 - t4 / 2) + hd1 * (t4 / 4 - t3 / 3));
    if (within < level)
      low = t;
    else
      high = t;
  }
  return x0 + (low + high) / 2 * h;
}

}  // namespace

NB_MODULE(_core, m) {
  m.doc() =
      "The kelvarn library in-process: run(parameters) computes a recombination history "
      "with the GIL released.";
  m.def(
      "run", &run, nb::arg("parameters"), nb::arg("progress") = nb::none(),
      nb::arg("cancel") = nb::none(),
      "run(parameters, progress=None, cancel=None) -> dict\n\n"
      "The history of `parameters` (a dict: the entries of the five parameter files and the "
      "physics options; a missing one is 0, or the option's default, the accurate "
      "setting's; expansion_z and expansion_H, sequences, an expansion history of one's own "
      "in km s^-1 Mpc^-1). Returns {'status', 'z', 'HydI', 'HydII', 'HeI', 'HeII', 'HeIII', 'el', "
      "'T_matter' (float64 arrays), 'overheating' (bytes), 'messages' (list of (code, file, "
      "parameter, text))}. "
      "progress(pass, passes, z) and cancel() -> bool are called now and then with the GIL "
      "held; an exception they raise ends the run and is raised here.");
  m.def("check", &check, nb::arg("parameters"),
        "check(parameters) -> list of (code, file, parameter, text): the refusals of the "
        "parameters, empty when every value is accepted.");
  m.def(
      "planck2018", []() { return from_parameters(kelvarn::planck2018()); },
      "planck2018() -> dict: the Planck 2018 cosmology in the accurate setting down to "
      "z_end = 1e-3, the library's default, options included.");
  m.def("running_integral", &running_integral, nb::arg("x"), nb::arg("f"),
        "running_integral(x, f) -> (d, at_nodes): the slopes at the nodes and the integral "
        "from x[0] at every node of f tabulated at rising x (see "
        "kelvarn._integrals.RunningIntegral), float64 arrays.");
  m.def("integral_level", &integral_level, nb::arg("x"), nb::arg("f"), nb::arg("d"),
        nb::arg("at_nodes"), nb::arg("level"),
        "integral_level(x, f, d, at_nodes, level) -> float: the smallest x where the running "
        "integral reaches level (see RunningIntegral.solve); nan when it does not.");
  m.def(
      "version", []() { return std::string(kelvarn::version()); },
      "version() -> str: the library's version.");
}
