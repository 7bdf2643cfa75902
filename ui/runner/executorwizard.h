// The runner's window: the execute page, then the error or finishing page.
#pragma once

#include <QWizard>

class ExecutorWizard : public QWizard {
  Q_OBJECT
 public:
  explicit ExecutorWizard(QWidget *parent = nullptr, bool automatic = false);
  ~ExecutorWizard() override;

  // Rejection (Escape, the close button) does nothing: the window closes
  // only when accepted.
  void reject() override;

  // Finish by itself after a successful installation.
  bool automatic;
};
