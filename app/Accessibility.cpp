#include "app/Accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

namespace nrflash {
namespace {

// Name: the accessible name or label; value: the current entry; actions:
// drop the list down and close it.
class NamedComboAccessible : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

  QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Box()->currentText();
    const QString own = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && own.isEmpty()) return Box()->currentText();
    return own;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = Box()->view()->isVisible();
    s.editable = Box()->isEditable();
    return s;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      if (Box()->view()->isVisible())
        Box()->hidePopup();
      else
        Box()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* NamedComboFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("nrflash::NamedComboBox") && object && object->isWidgetType())
    return new NamedComboAccessible(static_cast<QComboBox*>(object));
  return nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(NamedComboFactory);
    return true;
  }();
  (void)installed;
}

QString WithoutMnemonic(const QString& text) {
  static const QRegularExpression suffix(QStringLiteral("\\(&[^)]\\)$"));
  QString plain = text;
  plain.remove(suffix);
  plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  plain.remove(QLatin1Char('&'));
  plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return plain;
}

void NameControl(QWidget& control, const QString& name, const QString& description) {
  control.setAccessibleName(name);
  if (!description.isEmpty()) control.setAccessibleDescription(description);
}

void LabelControl(QLabel& label, QWidget& control, const QString& description) {
  label.setBuddy(&control);
  NameControl(control, WithoutMnemonic(label.text()), description);
  // An editable list's field is a control of its own in the tree.
  if (auto* list = qobject_cast<QComboBox*>(&control); list && list->lineEdit())
    NameControl(*list->lineEdit(), WithoutMnemonic(label.text()), description);
}

}  // namespace nrflash
