/*
 * Shows an email field and a secure password field in one active window under the light
 * appearance. It then checks how a click in the padding and a Tab move the focus and recolour the
 * outline, and that the placeholders, the 10-point padding and password masking hold.
 */
#include "support/Eventually.h"
#include "UiTestSupport.h"
#include "ui/TextFields.h"

#include <QPushButton>
#include <QTest>

class TextFieldsTest : public LightAppearance {
protected:
    void SetUp() override
    {
        LightAppearance::SetUp();
        // The layout is parented to the window, and adding the fields reparents them to it, so the
        // window deletes all of them at the end of each test.
        auto* layout = new QVBoxLayout(&window);
        email = new SimpleTextField("Enter your email");
        password = new SimpleSecureField("Enter your password");
        layout->addWidget(email);
        layout->addWidget(password);
        window.resize(280, 160);
        window.show();
        window.activateWindow();
        // Qt gives keyboard focus only inside the active window, so setup stops here if activation
        // never arrives.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, eventually::patienceMs));
    }
    QWidget window;
    SimpleTextField* email = nullptr;
    SimpleSecureField* password = nullptr;
};

TEST_F(TextFieldsTest, AClickOnThePaddingFocusesTheFieldAndColoursTheOutline)
{
    // Moves the focus to the window so that both fields start out unfocused.
    window.setFocus();
    EXPECT_FALSE(email->isFocused());
    EXPECT_EQ(email->outlineColor(), KitColor::secondary());
    // Between the outline and the text: inside the 10-point padding.
    QTest::mouseClick(email->lineEdit()->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(email->isFocused());
    EXPECT_EQ(email->outlineColor(), NamedColor::themeColor());
    const QColor top = sample(email, QPoint(email->width() / 2, 0));
    // A tolerance of 60 per channel admits the antialiased outline pixels on row 0.
    EXPECT_TRUE(near(top, NamedColor::themeColor(), 60)) << "outline drawn in the accent colour";

    // Tabbing away hands the focus on; the outline goes back to the secondary colour.
    QTest::keyClick(email->lineEdit(), Qt::Key_Tab);
    EXPECT_FALSE(email->isFocused());
    // Tab reaches the password field because it was created after the email field, which fixes
    // Qt's default tab order.
    EXPECT_TRUE(password->isFocused());
    EXPECT_EQ(email->outlineColor(), KitColor::secondary());
}

TEST_F(TextFieldsTest, PlaceholderPaddingAndMasking)
{
    EXPECT_EQ(email->lineEdit()->placeholderText(), "Enter your email");
    EXPECT_EQ(password->lineEdit()->placeholderText(), "Enter your password");
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(email->lineEdit()->echoMode(), QLineEdit::Normal);
    // The line edit sits 10 points in from the field's edge: its left inside its parent plus that
    // parent's x.
    EXPECT_EQ(email->lineEdit()->geometry().left() + email->lineEdit()->parentWidget()->x(), 10);
    // The padding is 10 above and 10 below, so a 20-point line edit gives a 40-point field.
    EXPECT_EQ(email->height(), email->lineEdit()->height() + 20);

    // Return runs nothing of the field's own, and the text stays as typed (spaces included).
    password->setFocus();
    QTest::keyClicks(password->lineEdit(), "  ");
    QTest::keyClick(password->lineEdit(), Qt::Key_Return);
    // The two spaces survive untrimmed after Return.
    EXPECT_EQ(password->text(), "  ");
}
