#pragma once

#include <QFileDialog>

namespace tarvomi::qt {

// Qt's own save dialog that accepts only a name in a folder that exists: for any other it says
// so and stays open, as a native dialog that requires an existing path does.
class SaveFileDialog final : public QFileDialog {
 public:
  static constexpr const char* kPathMissingText =
      "%1\nThe path does not exist.\nCheck the path and try again.";

  explicit SaveFileDialog(QWidget* parent);
  void accept() override;
};

}  // namespace tarvomi::qt
