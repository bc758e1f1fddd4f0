; Object position to the screen, divided by w; the perturbation map's coordinates projected.
vs.1.0
mul r0, v0.x, c0            ; p = M(c0..c3) x v0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
mad r0, v0.w, c3, r0
rcp r1.w, r0.w              ; q = 1 / p.w
mul r2, r0, r1.w            ; n = p / p.w
mov oPos, r2
mad r3.xy, v2, c5, c5.zwzw
mul oT0.xy, r3, r1.w
mov oT0.w, r1.w
mad r4.xy, r2, c9, c9.zwzw  ; s
mov oT1.xy, c6
mov oT1.z, r4.x
mov oT2.xy, c6.zwzw
mov oT2.z, r4.y
