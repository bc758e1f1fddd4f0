// Matrix helpers of the extension library.
#include "d3dx8/d3dx8.h"

namespace platform
{
// Multiplies a by b, rows by columns. The result builds up in a local matrix, so out may point to
// a or b.
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b)
{
    D3DMATRIX product;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[row][k] * b->m[k][column];
            product.m[row][column] = sum;
        }
    *out = product;
    return out;
}
} // namespace platform
