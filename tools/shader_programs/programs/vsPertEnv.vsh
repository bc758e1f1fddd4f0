; Reflection of the eye vector into the environment image, with the fresnel term as colour.
vs.1.0
mul r0, v0.x, c0            ; p = M(c0..c3) x v0
mad r0, v0.y, c1, r0
mad r0, v0.z, c2, r0
mad r0, v0.w, c3, r0
mov oPos, r0
mad oFog.x, r0.w, c13.x, c13.y
sub r1.xyz, c4, v0          ; V = normalize(c4 - v0)
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
dp3 r2.x, r1, v1            ; d = V . N
add r2.y, r2.x, r2.x
mad r3.xyz, v1, r2.y, -r1   ; R = 2 d N - V
mul r4, r3.x, c9            ; R' = R.x c9 + R.y c10 + R.z c11 + c12
mad r4, r3.y, c10, r4
mad r4, r3.z, c11, r4
add r4, r4, c12
mad oT0.xy, v2, c7, c7.zwzw
mov oT1.xy, c8
mov oT1.z, r4.x
mov oT2.xy, c8.zwzw
mov oT2.z, r4.y
max r5.x, r2.x, -r2.x       ; (1 - abs(d))^4, with v0.w = 1
sub r5.x, v0.w, r5.x
mul r5.x, r5.x, r5.x
mul oD0, r5.x, r5.x
