; toon00dx_vs: rigid outline, the position pushed along the normal by c5.x.
vs.1.1
dp3 r0.w, v1, v1            ; N = normalize(v1)
rsq r0.w, r0.w
mul r0.xyz, v1, r0.w
mad r1.xyz, r0, c5.x, v0    ; P = v0 + c5.x N
mov r1.w, v0.w
mul r2, r1.x, c0            ; p = M(c0..c3) x (P, 1)
mad r2, r1.y, c1, r2
mad r2, r1.z, c2, r2
mad r2, r1.w, c3, r2
mov oPos, r2
mad oFog.x, r2.w, c4.x, c4.y
mov oD0.xyz, c5.y
mov oD0.w, c5.z
mov oT0.xy, v2
