// cConsole's in-game view: the console itself knows only cConsoleViewBase, so the view drawn
// through the renderer is made here, in the render layer.
#include "quorblet/console.h"

#include "quorblet/console_view.h"
#include "quorblet/shader_manager.h"

void cConsole::PreallocView()
{
    if (!m_pView) m_pView = new cConsoleView;
}

void cConsole::CreateView(int x, int y, int w, int h)
{
    PreallocView();
    auto* view = dynamic_cast<cConsoleView*>(m_pView);
    if (!view) return;
    const int shader = shaderManager ? shaderManager->LoadShader("ConsoleShader") : -1;
    view->Init("Fonts/fontsmall.fnt", shader, x, y, w, h);
}
