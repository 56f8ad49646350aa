#pragma once

#include "data/PromptTemplate.h"
#include "launcher/ViewModel.h"

#include <QWidget>
#include <optional>

class RadioGroup;

// The command form's field for a parameter with a short list of choices: one radio button
// per choice. The chosen choice's text (not its position) goes into the parameter's cell.
class WrappedRadioGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int hSpacing = 40;
    static constexpr int vSpacing = 10;

    WrappedRadioGroup(Param param, ViewModelBinding vm, QWidget* parent = nullptr);

    const Param& param() const { return m_param; }
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    RadioGroup* radioGroup() const { return m_group; }

private:
    void selectedIndexChanged();

    Param m_param;
    ViewModelBinding m_vm;
    std::optional<int> m_selectedIndex;
    QStringList m_choices;
    RadioGroup* m_group;
};
