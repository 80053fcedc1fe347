// SPDX-License-Identifier: MIT
#include "app/SerialNumberDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <optional>

#include "app/Accessibility.h"

namespace nrflash {
namespace {

// Decimal, or hex with 0x (never octal: a leading 0 is only a 0).
std::optional<qulonglong> Number(const QString& text) {
  // Trimmed first, so that a leading blank cannot hide the 0x prefix.
  const QString t = text.trimmed();
  bool ok = false;
  // "0x1F" gives 31 and "010" gives 10. "1F", a bare "0x", an empty text and values beyond 64 bits
  // leave ok false.
  const qulonglong value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toULongLong(&ok, 16)
                                                                                     : t.toULongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

// Same order as the entries added to format_, because the combo box index picks the format here:
// index 2 is Bcd. Change both together.
const SerialFormat kFormats[] = {SerialFormat::Le, SerialFormat::Be, SerialFormat::Bcd, SerialFormat::Ascii};

}  // namespace

// Fills the fields from the given settings. settings_ starts as a copy of them and changes only in
// accept(), so edits stay in the widgets until then. The widgets are children of the dialog and
// are deleted with it.
SerialNumberDialog::SerialNumberDialog(const SerialNumberSettings& settings,
                                       std::function<QString(const QString&)> chooseFile, QWidget* parent)
    : QDialog(parent), settings_(settings), chooseFile_(std::move(chooseFile)) {
  setWindowTitle(tr("序列号"));
  auto* form = new QFormLayout;
  enabled_ = new QCheckBox(tr("连续编程时给每片芯片写入序列号(&E)"), this);
  enabled_->setChecked(settings.enabled);
  NameControl(*enabled_, WithoutMnemonic(enabled_->text()));

  auto addRow = [&](const QString& text, QWidget* field, const QString& description) {
    auto* label = new QLabel(text, this);
    form->addRow(label, field);
    LabelControl(*label, *field, description);
  };
  // Padded to at least four digits: 64 is shown as 0x0040, while longer addresses keep all their
  // digits.
  address_ = new QLineEdit(
      QStringLiteral("0x") + QString::number(settings.layout.address, 16).toUpper().rightJustified(4, QLatin1Char('0')),
      this);
  addRow(tr("地址(&A)"), address_, tr("序列号在芯片 Flash 中的地址，十进制或 0x 开头的十六进制"));
  width_ = new QSpinBox(this);
  // The spin box enforces the range, so Read takes the width without a check of its own.
  width_->setRange(1, kMaxSerialWidth);
  width_->setValue(settings.layout.width);
  addRow(tr("字节数(&W)"), width_, tr("序列号占用的字节数，1 到 16"));
  format_ = new QComboBox(this);
  format_->addItems({tr("二进制，低字节在前 (le)"), tr("二进制，高字节在前 (be)"), tr("BCD 码 (bcd)"),
                     tr("十进制字符 (ascii)")});
  for (int i = 0; i < 4; ++i) {
    if (kFormats[i] == settings.layout.format) format_->setCurrentIndex(i);
  }
  addRow(tr("格式(&F)"), format_, tr("序列号写入芯片的格式"));
  start_ = new QLineEdit(QString::number(settings.start), this);
  addRow(tr("起始值(&S)"), start_, tr("新建计数文件时的第一个序列号"));
  step_ = new QLineEdit(QString::number(settings.step), this);
  addRow(tr("步长(&T)"), step_, tr("相邻两个序列号之差"));
  counter_ = new QLineEdit(settings.counterFile, this);
  browse_ = new QPushButton(tr("浏览(&B)..."), this);
  NameControl(*browse_, tr("浏览"), tr("选择计数文件"));
  auto* counterRow = new QHBoxLayout;
  counterRow->addWidget(counter_, 1);
  counterRow->addWidget(browse_);
  // Made without addRow, since this row holds a field and a button, and the label must be tied to
  // the field alone.
  auto* counterLabel = new QLabel(tr("计数文件(&C)"), this);
  form->addRow(counterLabel, counterRow);
  LabelControl(*counterLabel, *counter_, tr("保存下一个序列号的文件，保证序列号不重复"));
  connect(browse_, &QPushButton::clicked, this, [this] {
    // An empty answer means the choice was cancelled and keeps the path already typed.
    const QString chosen = chooseFile_ ? chooseFile_(counter_->text()) : QString();
    if (!chosen.isEmpty()) counter_->setText(chosen);
  });
  overwrite_ = new QCheckBox(tr("允许覆盖文件中的数据(&O)"), this);
  overwrite_->setChecked(settings.overwrite);
  NameControl(*overwrite_, WithoutMnemonic(overwrite_->text()));

  problem_ = new QLabel(this);
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #c00000"));
  problem_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &SerialNumberDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SerialNumberDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(enabled_);
  layout->addLayout(form);
  layout->addWidget(overwrite_);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
}

// Fills out in order and stops at the first field that cannot be used, so after a problem out is
// only partly updated. The number fields are checked even when the feature is switched off.
QString SerialNumberDialog::Read(SerialNumberSettings& out) const {
  out.enabled = enabled_->isChecked();
  const auto address = Number(address_->text());
  // Number yields 64 bits but the address is stored in 32: 0x100000000 is refused here, where the
  // cast would cut it to 0.
  if (!address || *address > 0xFFFFFFFFull) return tr("地址无效：%1").arg(address_->text());
  out.layout.address = static_cast<std::uint32_t>(*address);
  out.layout.width = width_->value();
  // With nothing selected currentIndex() is -1, which would read before the array; it becomes 0,
  // Le.
  out.layout.format = kFormats[std::max(0, format_->currentIndex())];
  const auto start = Number(start_->text());
  if (!start) return tr("起始值无效：%1").arg(start_->text());
  out.start = *start;
  const auto step = Number(step_->text());
  // A step of 0 would give each chip the same number.
  if (!step || *step == 0) return tr("步长无效：%1").arg(step_->text());
  out.step = *step;
  out.counterFile = counter_->text().trimmed();
  out.overwrite = overwrite_->isChecked();
  if (out.enabled && out.counterFile.isEmpty()) return tr("请选择计数文件，它保证序列号不会重复");
  // The count of 1 asks about the start value alone. One binary byte ends at 255, so 300 needs a
  // greater width.
  if (!SerialsFit(out.start, out.step, 1, out.layout.width, out.layout.format))
    return tr("起始值 %1 超出 %2 字节的范围").arg(out.start).arg(out.layout.width);
  return {};
}

// Reads into a copy, so a refused OK leaves settings_ untouched. The dialog then stays open with
// the problem shown, as only QDialog::accept() closes it.
void SerialNumberDialog::accept() {
  SerialNumberSettings read = settings_;
  const QString problem = Read(read);
  if (!problem.isEmpty()) {
    problem_->setText(problem);
    problem_->show();
    problem_->setAccessibleName(problem);
    return;
  }
  settings_ = read;
  QDialog::accept();
}

}  // namespace nrflash
