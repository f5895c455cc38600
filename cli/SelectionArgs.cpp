#include "cli/SelectionArgs.h"

#include "transfer/BookExchange.h"

void SelectionArgs::addTo(QCommandLineParser& parser)
{
    parser.addOptions({m_key1, m_key2, m_order});
}

bool SelectionArgs::statement(const QCommandLineParser& parser, Statement* select) const
{
    BookExchange::Order order;
    if (!BookExchange::orderNamed(parser.value(m_order), &order))
        return false;
    *select = BookExchange::selection(parser.value(m_key1), parser.value(m_key2), order);
    return true;
}
