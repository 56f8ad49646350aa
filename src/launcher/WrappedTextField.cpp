/*
 * Wraps a SimpleTextField with one-pixel side margins, forwards focus to it, and mirrors each text
 * change into the bound cell.
 */
#include "launcher/WrappedTextField.h"

#include "ui/TextFields.h"

#include <QHBoxLayout>

WrappedTextField::WrappedTextField(Param param, ViewModelBinding vm, QWidget* parent)
    : QWidget(parent)
    , m_param(std::move(param))
    , m_vm(std::move(vm))
    , m_field(new SimpleTextField(QStringLiteral("Enter text here")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(0);
    layout->addWidget(m_field);
    setFocusProxy(m_field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_field, &SimpleTextField::textChanged, this, &WrappedTextField::textChanged);
}

void WrappedTextField::textChanged(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    std::optional<ViewModel> cell = m_vm.value();
    if (!cell)
        return;
    // Empty text is stored as an invalid QVariant, so hasData() reads false; e.g. typing "a" and
    // deleting it leaves the cell empty.
    cell->data = m_text.isEmpty() ? QVariant() : QVariant(m_text);
    m_vm.setValue(cell);
}
