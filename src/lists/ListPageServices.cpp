/*
 * Holds the slots in a function-local static, built on the first call.
 */
#include "lists/ListPageServices.h"

ListPageServices& GetListPageServices()
{
    static ListPageServices services;
    return services;
}
