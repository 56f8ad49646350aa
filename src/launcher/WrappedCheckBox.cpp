/*
 * Puts a TitleToggleStyle in a row with a trailing stretch and writes each toggled value into the
 * bound cell as a Boolean.
 */
#include "launcher/WrappedCheckBox.h"

#include "launcher/TitleToggleStyle.h"

#include <QHBoxLayout>

WrappedCheckBox::WrappedCheckBox(Param param, ViewModelBinding vm, QWidget* parent)
    : QWidget(parent)
    , m_param(std::move(param))
    , m_vm(std::move(vm))
    , m_toggle(new TitleToggleStyle(m_param.name))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    layout->addWidget(m_toggle);
    layout->addStretch(1);
    connect(m_toggle, &QAbstractButton::toggled, this, &WrappedCheckBox::isOnChanged);
}

void WrappedCheckBox::isOnChanged(bool isOn)
{
    if (isOn == m_isOn)
        return;
    m_isOn = isOn;
    std::optional<ViewModel> cell = m_vm.value();
    // Without a cell in the form the new value is only kept here and nothing is written.
    if (!cell)
        return;
    cell->data = m_isOn;
    m_vm.setValue(cell);
}
