// Runs one registered test class (the first argument) or all of them.
#include <QTest>
#include <cstring>
#include <memory>
#include <vector>

#include "app/TAplicacao.h"
#include "gui/GuiTest.h"

namespace qmguitest {
std::map<std::string, Factory>& registry() {
  static std::map<std::string, Factory> r;
  return r;
}
}  // namespace qmguitest

int main(int argc, char** argv) {
  // The program's own application object, so an error escaping a window
  // command behaves in the tests as it does for the user.
  qm::gui::TAplicacao app(argc, argv);
  std::vector<char*> args(argv, argv + argc);
  auto& reg = qmguitest::registry();
  int status = 0;
  if (args.size() > 1 && reg.count(args[1])) {
    const std::string name = args[1];
    args.erase(args.begin() + 1);
    std::unique_ptr<QObject> test(reg[name]());
    return QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  for (auto& [name, make] : reg) {
    std::unique_ptr<QObject> test(make());
    status |= QTest::qExec(test.get(), static_cast<int>(args.size()), args.data());
  }
  return status;
}
