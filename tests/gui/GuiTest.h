#pragma once
// Registry of the window test classes: each test file registers its class,
// and the test program runs the one named on its command line.
#include <QObject>
#include <functional>
#include <map>
#include <string>

namespace qmguitest {

using Factory = std::function<QObject*()>;
std::map<std::string, Factory>& registry();

struct Register {
  Register(const char* name, Factory f) { registry()[name] = std::move(f); }
};

}  // namespace qmguitest

#define QM_GUI_TEST(Class) static const qmguitest::Register qmRegister##Class(#Class, [] { return new Class; });
