/*
 * Shows a RadioGroup over the parameter's choices while the selected index lives here. The group
 * reads and writes that index through a binding, and each change is turned into the choice's text
 * and written into the bound cell.
 */
#include "launcher/WrappedRadioGroup.h"

#include "ui/RadioButton.h"
#include "ui/RadioGroup.h"

#include <QScrollArea>
#include <QVBoxLayout>

WrappedRadioGroup::WrappedRadioGroup(Param param, ViewModelBinding vm, QWidget* parent)
    : QWidget(parent)
    , m_param(std::move(param))
    , m_vm(std::move(vm))
    , m_choices(m_param.enums.value_or(QStringList()))
{
    m_group = RadioGroup::make(
        m_choices,
        Binding<std::optional<int>>{[this] { return m_selectedIndex; },
                                    [this](const std::optional<int>& index) {
                                        // Writing the index already held does nothing, so the cell
                                        // is rewritten only on a real change.
                                        if (index == m_selectedIndex)
                                            return;
                                        m_selectedIndex = index;
                                        selectedIndexChanged();
                                    }},
        hSpacing, vSpacing,
        [](const QString& choice, int, bool isSelected) -> QWidget* { return new RadioButton(isSelected, choice); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_group);
    // Focus given to this field goes on to the group.
    setFocusProxy(m_group);
}

void WrappedRadioGroup::selectedIndexChanged()
{
    std::optional<ViewModel> cell = m_vm.value();
    if (!cell)
        return;
    // The group offers only indices of the list; anything else counts as no choice.
    if (m_selectedIndex && *m_selectedIndex >= 0 && *m_selectedIndex < m_choices.size())
        cell->data = m_choices.at(*m_selectedIndex);
    else
        cell->data = QVariant();
    m_vm.setValue(cell);
}
