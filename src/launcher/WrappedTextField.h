#pragma once

#include "data/PromptTemplate.h"
#include "launcher/ViewModel.h"

#include <QWidget>

class SimpleTextField;

// The command form's field for a free-text parameter. Every edit goes into the parameter's
// cell as typed (spaces kept); an emptied field leaves the cell empty, not an empty text.
class WrappedTextField : public QWidget {
    Q_OBJECT
public:
    WrappedTextField(Param param, ViewModelBinding vm, QWidget* parent = nullptr);

    const Param& param() const { return m_param; }
    QString text() const { return m_text; }
    SimpleTextField* textField() const { return m_field; }

private:
    void textChanged(const QString& text);

    Param m_param;
    ViewModelBinding m_vm;
    QString m_text;
    SimpleTextField* m_field;
};
